#!/bin/sh
# The leaderboards after a song, as the results scripts ask for them, played
# by Alice signed in through the folder's menus (MenusSignIn.sh): with
# users 2 and 3 on the song's board and user 2 a friend of user 1, the
# run shows a world page of 2 rows, a friends page of 1 and the
# player's own page; with the rows on another board every page is empty.
#   LeaderboardPages.sh <played song folder> <scratch folder> <fretvault> <fv_online> <arrangement>
set -eu
played=$1 scratch=$2 fretvault=$3 online=$4 arrangement=$5
fail() { echo "LeaderboardPages: $*" >&2; exit 1; }

run() {  # <folder> <board of the uploads>
  rm -rf "$1" && cp -r "$played" "$1"
  store=$1/Tmp/Cloud/PlatformStandIn.sqlite
  "$online" upload "$store" "$2" 90000 --user 2 > /dev/null
  "$online" upload "$store" "$2" 80000 --user 3 > /dev/null
  mkdir -p "$1/Tmp/Cloud/1" && echo 2 > "$1/Tmp/Cloud/1/friends.txt"
  "$fretvault" --program-folder "$1" Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement="$arrangement" TQ.EnableAutoPlay=true \
    --load-block urn:Menus Headless.InputScript="$1/Input/signin.script" Headless.FrameRate=0 \
    Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1
}

mkdir -p "$scratch"
log=$(run "$scratch/same" "song_$arrangement")
for line in 'ui: leaderboard World: 2 rows' 'ui: leaderboard Friends: 1 rows' 'ui: leaderboard MyScore: '; do
  printf '%s\n' "$log" | grep -q "$line" || fail "no \"$line\""
done
log=$(run "$scratch/other" "song_Elsewhere")
[ "$(printf '%s\n' "$log" | grep -c 'ui: leaderboard [A-Za-z]*: 0 rows')" -eq 3 ] || fail "pages not empty"
echo "LeaderboardPages: ok"
