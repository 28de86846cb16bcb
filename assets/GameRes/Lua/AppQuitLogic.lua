-- What happens when the player asks to quit while scripts hold the quit request.
AppQuitLogic = { asked = 0 }

-- Called for every quit request once AppQuitLogic.Install() has run; the request is refused.
function AppQuitLogic.Defend()
  AppQuitLogic.asked = AppQuitLogic.asked + 1
  Util.Log("AppQuitLogic.Defend: quit request held (" .. AppQuitLogic.asked .. ")")
end

function AppQuitLogic.Install()
  AppQuitDefend.Init()
end

-- The player confirmed: let the application go.
function AppQuitLogic.Confirm()
  AppQuitDefend.DoQuit()
end

return AppQuitLogic
