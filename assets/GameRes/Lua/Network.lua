-- The script side of the network bridge: connects to the game server, says hello and logs
-- what comes back.  The bridge hands us unpacked messages (header and body).
Network = {
  received = {},   -- responses seen: { name = ..., session = ..., msg = ..., error_code = ... }
  pushes = 0,      -- server requests seen
  states = {},     -- connection states seen, in order
}

local CONNECT_SUCCESS = 1
local c2s = Sproto.parse(Protocol.c2s)
local s2c = Sproto.parse(Protocol.s2c)
local host = s2c:host("package")
local request = host:attach(c2s)

function Network.OnInit()
  -- Responses to sayhello come to us first (flag 1: the game's callbacks may run too);
  -- heartbeat pushes are ours alone (flag 2).
  NetworkManager.AddLuaProcessC2S(c2s:queryproto("sayhello").tag, 1)
  NetworkManager.AddLuaProcessS2C(s2c:queryproto("heartbeat").tag, 2)
  local net = ClientNet.instance
  net:Init()
  if AppConst.SocketPort > 0 then
    Util.Log("Network connecting to " .. AppConst.SocketAddress .. ":" .. AppConst.SocketPort)
    net:Connect(AppConst.SocketAddress, AppConst.SocketPort, false)
  end
end

function Network.OnNetStateChanged(state, param)
  Network.states[#Network.states + 1] = state
  Util.Log("Network state " .. tostring(state) .. (param and (" " .. tostring(param)) or ""))
  if state == CONNECT_SUCCESS then Main.Send() end
end

-- Sends an encoded sayhello; returns its session.
function Network.SayHello(what)
  local net = ClientNet.instance
  local session = net:GetNextSession()
  local packet, tag = request("sayhello", { what = what }, session)
  NetworkManager.SendData("sayhello", session, tag, packet)
  return session
end

function Network.OnRequestDataFun(stream, length)
  local kind, name = host:dispatch_unpacked(stream)
  Network.pushes = Network.pushes + 1
  Util.Log("Network push " .. tostring(name) .. " (" .. length .. " bytes)")
end

function Network.OnResponseDataFun(stream, length, name)
  local header, size = c2s:decode("package", stream)
  local result = name and c2s:response_decode(name, stream:sub(size + 1)) or nil
  local entry = { name = name, session = header.session,
                  msg = result and result.msg, error_code = result and result.error_code }
  Network.received[#Network.received + 1] = entry
  Util.Log("Network response " .. tostring(name) .. " #" .. tostring(header.session) .. ": " .. tostring(entry.msg))
  return true  -- the game's own callbacks may see it as well
end

return Network
