-- A sample movie script: traces at its start, counts its frames and keeps
-- the score the game sets.
trace("hello from the movie")
_root.score = 0
_root.frames = 0

_root.onEnterFrame = function(self)
  _root.frames = _root.frames + 1
  if _root.frames == 24 then trace("one second played") end
end

function _root.setScore(self, score)
  _root.score = score
  trace("score set to " .. score)
  return true
end
