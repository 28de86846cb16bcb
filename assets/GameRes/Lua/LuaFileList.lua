-- Script files run at start-up, in this order (ten per batch).
-- Lines that start with "--" and empty lines are skipped.
Common/Sproto.lua
Common/Protocol.lua
AppQuitLogic.lua
Network.lua
Main.lua
