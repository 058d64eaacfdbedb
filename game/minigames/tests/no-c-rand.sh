#!/bin/sh
# Fails when the minigame code calls the C library's generator: the games
# draw from the foundation's one sequence (tov::CRand, tov::RandomUnit).
found=$(grep -rnE '(^|[^A-Za-z0-9_])s?rand[[:space:]]*\(' --include='*.cpp' --include='*.h' "$1")
if [ -n "$found" ]; then
  echo "the C library's generator is called here:"
  echo "$found"
  exit 1
fi
echo "no call of the C library's generator under $1"
