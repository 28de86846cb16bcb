#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/<area>/corpus/<target>/).  Run from the
repository root: python3 fuzz/make_seeds.py.  The outputs are committed; the fuzzers grow their
working corpora in build-fuzz/ and never write here."""
import hashlib
import io
import json
import os
import stat
import struct
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def corpus(area, target, seeds):
    d = os.path.join(ROOT, "fuzz", area, "corpus", target)
    os.makedirs(d, exist_ok=True)
    # Inputs that once found a fault ("repro-*") stay; the generated seeds are written afresh.
    for f in os.listdir(d):
        if not f.startswith("repro-"):
            os.remove(os.path.join(d, f))
    for data in seeds:
        if isinstance(data, str):
            data = data.encode()
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


# ---------------------------------------------------------------- API requests
def multipart(fields, boundary="b0undary"):
    body = "".join(f'--{boundary}\r\nContent-Disposition: form-data; name="{k}"\r\n\r\n{v}\r\n' for k, v in fields)
    return body + f"--{boundary}--\r\n"


def raw_post(path, body, ctype="multipart/form-data; boundary=b0undary", extra=""):
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{extra}Content-Type: {ctype}\r\n"
            f"Content-Length: {len(body)}\r\n\r\n{body}")


api = [
    "\x01" + raw_post("/User/login", multipart([("source", "yk"), ("openid", "dev1"), ("channel", "tap"),
                                                 ("timeStamp", "1700000000"), ("randomStr", "abc123"),
                                                 ("sign", "0" * 32)])),
    "\x01" + raw_post("/User/user_data", "uid=1&section=2&timeStamp=1&randomStr=a&sign=x",
                      ctype="application/x-www-form-urlencoded"),
    "\x01" + "POST /Sign/sign HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
             "Content-Type: multipart/form-data; boundary=q\r\n\r\n5\r\n--q\r\n\r\n0\r\n\r\n",
    "\x01GET /User/login HTTP/1.1\r\nHost: h\r\nRange: bytes=0-5\r\n\r\n",
    "\x01POST /Prop/buy_prop HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n",
    "\x01" + raw_post("/User/record_record", multipart([("uid", "1"), ("is_win", "1"), ("money", "3000")], "x" * 70)),
    # signed posts: even first byte, then bytes for the field picker
    b"\x00\x01\x03\x01\x02\x05hello\x00\x04\x03123",
    b"\x00\x01\x09\x01\x03\x00\x0a2\x00\x0b1",
    b"\x02\x00\x08/Prop/buy_prop\x01\x02\x00\x0a-1",
]
corpus("api", "api_request_fuzz", api)

# ---------------------------------------------------------------- update list
MD5 = "0123456789abcdef0123456789abcdef"


def pack(res, size=10, md5=MD5, url="http://127.0.0.1/p.zip"):
    return {"resVersion": res, "md5": md5, "size": size, "url": url}


lists = [
    [{"appVersion": "1.0.0.0", "appUrl": "https://a", "updateList": [pack("1.0.0.1"), pack("1.0.0.2")]}],
    [{"appVersion": "1.2.0.0", "appUrl": "https://new", "updateList": [pack("1.2.0.1")]},
     {"appVersion": "1.0.0.0", "appUrl": "https://same", "updateList": [pack("1.0.0.3"), pack("1.0.0.1")]},
     {"appVersion": "1.10.0.0", "appUrl": "https://n", "updateList": []}],
    [{"appVersion": "0.9.x.0", "appUrl": "", "updateList": [pack("1", -1, "ZZ")]}],
    [{"appVersion": "1.x", "appUrl": "u", "updateList": []}, {"appVersion": "1.0", "appUrl": "v", "updateList": []}],
    [{"appVersion": "99999999999.0.0.0", "appUrl": "u", "updateList": [pack("1.0.0.1", 2**40)]}],
    [],
    {"appVersion": "1.0.0.0"},
]
corpus("hotupdate", "update_list_fuzz", [json.dumps(x) for x in lists])


# ---------------------------------------------------------------- zip extraction
def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode is not None:
                info.external_attr = mode << 16
                info.create_system = 3
            z.writestr(info, data)
    return buf.getvalue()


zips = [
    zip_bytes([("Lua/Main.lua", "return 1", None), ("res/3d.bundle", b"PK\x05\x06" + b"\0" * 18, None)]),
    zip_bytes([("a/", "", stat.S_IFDIR | 0o755), ("a/b/c.txt", "x" * 300, None)]),
    zip_bytes([("../escape.txt", "out", None)]),
    zip_bytes([("/abs.txt", "out", None)]),
    zip_bytes([("dir\\win.txt", "w", None)]),
    zip_bytes([("C:/drive.txt", "d", None)]),
    zip_bytes([("link", "/etc/passwd", stat.S_IFLNK | 0o777)]),
    zip_bytes([("fifo", "", stat.S_IFIFO | 0o644)]),
    zip_bytes([("same.txt", "1", None), ("same.txt", "2", None)]),
    zip_bytes([]),
]
corpus("assets", "zip_extract_fuzz", zips)

# ---------------------------------------------------------------- backend replies
sign = {"code": 1, "msg": "ok", "data": [{"id": 1, "day": 1, "reward": {"item_id": "gold", "item_name": "金币",
                                                                      "item_num": "100", "item_icon": "g"},
                                         "time": 0, "status": 1}]}
wheel = {"code": 1, "msg": "ok", "next_time": 0,
         "data": [{"id": i, "region": "1", "reward": {"item_id": "gold", "item_name": "n", "item_icon": "i",
                                                      "item_num": "5"}, "weight": "10"} for i in range(3)]}
replies = [
    b"\x00" + json.dumps({"code": 1, "data": {"balance": 1000}}).encode(),
    b"\x01" + json.dumps(sign, ensure_ascii=False).encode(),
    b"\x02" + json.dumps(wheel, ensure_ascii=False).encode(),
    b"\x03" + json.dumps({"code": 1, "data": {"id": "7", "djs": 60}}).encode(),
    b"\x03" + json.dumps({"code": 1, "data": None}).encode(),
    b"\x01" + json.dumps({"code": 1, "data": [{"id": "x"}]}).encode(),
    b"\x00{\"code\":1,\"data\":{\"balance\":1e400}}",
    b"\x02not json",
]
corpus("backend", "backend_reply_fuzz", replies)

# ---------------------------------------------------------------- preferences
prefs = [
    b"\x01" + json.dumps({"a": {"i": 1}, "b": {"f": 0.5}, "c": {"s": "text"}}).encode(),
    b"\x01" + json.dumps({"big": {"i": 99999999999}, "nan": {"f": None}, "neg": {"i": -2147483648}}).encode(),
    b"\x01{\"x\":{\"s\":\"\\u00e4\\ud83d\\ude00\"},\"y\":[1,2]}",
    b"\x01not json at all",
    b"\x00\x03key\x00\x01\x02\x03\x04\x03k2\x01\x7f\x80\x00\x00\x01",
    b"\x00\x02k\x02\x05hello\x02k\x03",
]
corpus("core", "prefs_fuzz", prefs)

# ---------------------------------------------------------------- scene and template JSON
tmpl = {"name": "Root", "active": True, "layer": "Camp1", "tag": "Player", "position": [1, 2, 3],
        "rotation": [0, 90, 0], "scale": [1, 1, 1],
        "children": [{"name": "Body", "children": [{"name": "Hand"}]},
                     {"name": "Ref", "components": [{"type": "Transform"}]}]}
scene = {"objects": [tmpl, {"name": "Other", "children": [{"name": "X", "position": [0, 0, 0]}]}]}
templates = [
    b"\x01" + json.dumps(tmpl).encode(),
    b"\x01" + json.dumps({"name": "A", "components": [{"type": "Nope", "field": {"ref": "B/C"}}]}).encode(),
    b"\x01" + json.dumps({"name": "A", "children": [{"name": "B"}] * 3, "layer": 40}).encode(),
    b"\x00" + json.dumps(scene).encode(),
    b"\x00" + json.dumps({"objects": [{"name": "R", "components": [{"type": "X", "o": {"ref": "/Other/X"}}]}]}).encode(),
    b"\x00{\"objects\":5}",
]
# Small pieces of the shipped scenes (the fuzzer reads at most 8 KB an input).
shipped = os.path.join(ROOT, "assets", "Builtin", "Scenes")
for f in ("Main.json", "Battle.json"):
    path = os.path.join(shipped, f)
    if not os.path.isfile(path):
        continue
    with open(path) as fh:
        objects = json.load(fh).get("objects", [])
    for obj in objects:
        text = json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode()
        if len(text) < 7000:
            templates.append(b"\x01" + text)
            templates.append(b"\x00" + json.dumps({"objects": [obj]}, separators=(",", ":")).encode())
corpus("core", "template_json_fuzz", templates)
print("seed corpora written")


# ---------------------------------------------------------------- sproto codec
def h(text):
    return bytes.fromhex(text.replace(" ", ""))


corpus("sproto", "sp_unpack_fuzz", [
    h("51 08 03 02 31 19 aa 01"), h("ff 03" + " 8a" * 30 + " 00 00"), h("00"), h("01 01"),
    h("ff 01 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 00"),
    h("7f 09 0a 0b 0c 0d 0e 0f ff 00 01 02 03 04 05 06 07 08"),
    h("ff 00 01 02 03 04 05 06 07 08 07 09 0a 0b"),
])


def u16(n):
    return struct.pack("<H", n)


def u32(n):
    return struct.pack("<I", n)


def record(fields, data=b""):
    """A sproto record: field count, then the field words, then the data blocks."""
    return u16(len(fields)) + b"".join(u16(f) for f in fields) + data


def blk(b):
    return u32(len(b)) + b


item = record([4, 0], blk(b"name"))  # id 1, name
corpus("sproto", "sp_decode_fuzz", [
    record([12]),                                        # i = 5
    record([3, 0], blk(b"hello")),                       # s
    record([2, 4]),                                      # i = 0, b = true
    record([7, 0], blk(struct.pack("<d", 1.5))),         # d
    record([11, 0], blk(b"\x04" + u32(1) + u32(2))),     # ia
    record([11, 0, 0], blk(b"\x04" + u32(1)) + blk(b"\x01\x00\x01")),  # ia, ba
    record([21, 0], blk(item)),                          # st
    record([23, 0], blk(blk(item) + blk(item))),         # sta
    record([4, 0, 0], blk(b"s") + blk(b"\x00\xff")),    # s, bin
    record([0], blk(b"\x08" + struct.pack("<q", -7))),   # i as 64 bits
])
corpus("sproto", "packet_splitter_fuzz", [
    b"\x01\x00\x05hello", b"\x03\x00\x00\x00\x01x\x00\x02yz", b"\x07\x04\x00" + b"a" * 1024, b"\xff\xff\xff",
])
corpus("sproto", "sp_schema_fuzz", [
    ".package { type 0 : integer  session 1 : integer  ud 2 : string }\n",
    ".Item { id 0 : integer  name 1 : string  tags 2 : *string }\n"
    ".All {\n  i 0 : integer  b 1 : boolean  s 2 : string  bin 3 : binary  d 4 : double  dec 5 : integer(2)\n"
    "  ia 6 : *integer  st 11 : Item  sta 12 : *Item  self 13 : All  map 14 : *Item2()  idx 15 : *Item(id)\n}\n"
    ".Item2 { k 0 : string  v 1 : All }\nping 1 { request All  response Item }\n",
    ".Person {\n  name 0 : string\n  id 1 : integer\n  .PhoneNumber {\n    number 0 : string\n    type 1 : integer\n  }\n"
    "  phone 3 : *PhoneNumber\n}\n.AddressBook { person 0 : *Person(id) }\n",
    "# comment\nhandshake 1 {\n  response { msg 0 : string }\n}\nget 2 {\n  request { what 0 : string }\n"
    "  response { result 0 : string }\n}\nset 3 { request { what 0 : string value 1 : string } }\nquit 4 {}\n",
    "heartbeat 1 {}\nsay 2 { request { name 0 : string msg 1 : string } response nil }\n",
])

# ---------------------------------------------------------------- configuration tables
tables = []
cfg = os.path.join(ROOT, "assets", "NormalCfg")
for f in sorted(os.listdir(cfg)) if os.path.isdir(cfg) else []:
    if f.endswith(".xml"):
        with open(os.path.join(cfg, f), "rb") as fh:
            tables.append(fh.read()[:8000])
tables.append(b"<root><item key='a' i64='-9223372036854775808' u64='18446744073709551615' i32='1' u32='2' "
              b"i16='-3' u16='4' i8='-5' u8='6' f='1.5' d='2.5e300' kind='3' flag='true'/></root>")
corpus("content", "table_loader_fuzz", tables)
print("sproto and table corpora written")
