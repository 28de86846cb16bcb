-- A small sproto wrapper over sproto.core: schemas, typed encode/decode, packing and an RPC
-- host that builds requests and dispatches replies.
local core = require "sproto.core"

Sproto = {}
Sproto.__index = Sproto

function Sproto.new(bundle)
  local cobj = assert(core.newproto(bundle), "invalid sproto bundle")
  return setmetatable({ __cobj = cobj, __tcache = {}, __pcache = {} }, Sproto)
end

-- Schema text straight to a schema object.
function Sproto.parse(text)
  return Sproto.new(core.parse(text))
end

function Sproto:querytype(name)
  local t = self.__tcache[name]
  if not t then
    t = core.querytype(self.__cobj, name)
    if not t then error("type " .. tostring(name) .. " not found", 2) end
    self.__tcache[name] = t
  end
  return t
end

function Sproto:exist_type(name)
  return self.__tcache[name] ~= nil or core.querytype(self.__cobj, name) ~= nil
end

function Sproto:queryproto(p)
  local v = self.__pcache[p]
  if not v then
    local tag_or_name, req, resp = core.protocol(self.__cobj, p)
    if not tag_or_name then error(tostring(p) .. " not found", 2) end
    if type(p) == "string" then
      v = { name = p, tag = tag_or_name, request = req, response = resp }
    else
      v = { name = tag_or_name, tag = p, request = req, response = resp }
    end
    self.__pcache[v.name] = v
    self.__pcache[v.tag] = v
  end
  return v
end

function Sproto:exist_proto(p)
  return self.__pcache[p] ~= nil or core.protocol(self.__cobj, p) ~= nil
end

function Sproto:encode(typename, tbl) return core.encode(self:querytype(typename), tbl) end
function Sproto:decode(typename, blob, ...) return core.decode(self:querytype(typename), blob, ...) end
function Sproto:pencode(typename, tbl) return core.pack(self:encode(typename, tbl)) end
function Sproto:pdecode(typename, blob, ...) return self:decode(typename, core.unpack(blob, ...)) end

function Sproto:request_encode(p, tbl)
  local proto = self:queryproto(p)
  if proto.request then return core.encode(proto.request, tbl), proto.tag end
  return "", proto.tag
end

function Sproto:response_encode(p, tbl)
  local proto = self:queryproto(p)
  if proto.response then return core.encode(proto.response, tbl) end
  return ""
end

function Sproto:request_decode(p, blob, ...)
  local proto = self:queryproto(p)
  if proto.request then return (core.decode(proto.request, blob, ...)), proto.name end
  return nil, proto.name
end

function Sproto:response_decode(p, blob, ...)
  local proto = self:queryproto(p)
  if proto.response then return core.decode(proto.response, blob, ...) end
end

local Host = {}
Host.__index = Host

function Sproto:host(packagename)
  packagename = packagename or "package"
  return setmetatable({ __proto = self, __package = self:querytype(packagename), __session = {} }, Host)
end

-- A sender of requests of `sp`; each call returns the packed message and the protocol tag.
function Host:attach(sp)
  return function(name, args, session)
    local proto = sp:queryproto(name)
    local header = core.encode(self.__package, { type = proto.tag, session = session })
    if session then self.__session[session] = proto.response or true end
    if proto.request then
      return core.pack(header .. core.encode(proto.request, args or {})), proto.tag
    end
    return core.pack(header), proto.tag
  end
end

-- Decodes an unpacked message: "REQUEST", name, args or "RESPONSE", session, result.
function Host:dispatch_unpacked(blob)
  local header, size = core.decode(self.__package, blob)
  local body = blob:sub(size + 1)
  if header.type then
    local proto = self.__proto:queryproto(header.type)
    local args = proto.request and core.decode(proto.request, body) or nil
    return "REQUEST", proto.name, args, header.session
  end
  local session = assert(header.session, "session not found")
  local response = self.__session[session]
  self.__session[session] = nil
  if response == true or response == nil then return "RESPONSE", session, nil end
  return "RESPONSE", session, (core.decode(response, body))
end

function Host:dispatch(blob) return self:dispatch_unpacked(core.unpack(blob)) end

return Sproto
