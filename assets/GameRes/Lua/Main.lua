-- The entry module of the sample scripts.
Main = { hellos = 0 }

-- Sends one greeting to the game server (also called by the sample socket client).
function Main.Send()
  Main.hellos = Main.hellos + 1
  return Network.SayHello("lua " .. Main.hellos)
end

return Main
