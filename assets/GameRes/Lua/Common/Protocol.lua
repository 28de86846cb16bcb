-- The schemas the game server speaks: what it sends us (s2c) and what we send it (c2s).
Protocol = {}

Protocol.s2c = [[
.package {
	type 0 : integer
	session 1 : integer
}

heartbeat 1 {}
]]

Protocol.c2s = [[
.package {
	type 0 : integer
	session 1 : integer
}

sayhello 1 {
	request {
	  what 0 : string
	}
	response {
	  error_code 0 : integer
	  msg 1 : string
	}
}
]]

return Protocol
