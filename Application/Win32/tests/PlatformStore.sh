#!/bin/sh
# The platform stand-in's store in a played song folder: the run made it with
# user 1 and saved Alice through the platform service; scores uploaded from
# outside rank as the platform ranks them; a store overwritten with garbage
# is refused with one line, left as it is, and the song still plays and
# saves Alice (signed in through the folder's menus, MenusSignIn.sh).
#   PlatformStore.sh <played song folder> <scratch folder> <fretvault> <fv_online> <fv_saves> <arrangement>
set -eu
played=$1 scratch=$2 fretvault=$3 online=$4 saves=$5 arrangement=$6
fail() { echo "PlatformStore: $*" >&2; exit 1; }

store=$played/Tmp/Cloud/PlatformStandIn.sqlite
"$online" list "$store" | grep -qxE 'user 1 Player 1: [0-9]+ of 60 achievements' || fail "no user 1 in $store"
"$saves" list "$played/Tmp/Cloud/1" | grep -q 'Alice, .*PROFILE 0 (success)' || fail "Alice not saved"

rm -rf "$scratch" && cp -r "$played" "$scratch"
store=$scratch/Tmp/Cloud/PlatformStandIn.sqlite
"$online" upload "$store" game_Test 500 --user 2 > /dev/null
"$online" upload "$store" game_Test 900 --user 3 > /dev/null
"$online" upload "$store" game_Test 700 --user 3 > /dev/null
"$online" list "$store" | tr '\n' '|' | grep -q 'board game_Test: 2 rows|1 3 900|2 2 500|' ||
  fail "user 3 does not lead game_Test with 900"

rm -f "$scratch/Tmp/Cloud/1/"*
head -c 20000 /dev/zero | tr '\0' 'g' > "$store"
before=$(cksum < "$store")
log=$("$fretvault" --program-folder "$scratch" Headless.Game=TQGame_PlaySong_Flow \
  Headless.Arrangement="$arrangement" TQ.EnableAutoPlay=true Headless.FrameRate=0 \
  --load-block urn:Menus Headless.InputScript="$scratch/Input/signin.script" \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1)
[ "$(printf '%s\n' "$log" | grep -c 'PlatformStandIn.sqlite is refused')" -eq 1 ] || fail "not refused once"
printf '%s\n' "$log" | grep -q 'headless: 30/30 notes hit' || fail "the song did not play"
[ "$(cksum < "$store")" = "$before" ] || fail "the refused store was written"
"$saves" list "$scratch/Tmp/Cloud/1" | grep -q 'Alice, .*PROFILE 0 (success)' || fail "Alice not saved beside a refused store"
echo "PlatformStore: ok"
