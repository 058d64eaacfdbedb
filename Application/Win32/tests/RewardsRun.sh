#!/bin/sh
# The menus' reward demo in a song folder of its own: the venue's ambient
# shots behind the main menu; a reward queued by QueueReward and one pending
# in the database, each through the reward flow's states with two "cam_"
# shots and one "final_" drawn from the model's patterns, the fades the
# movie answers, and the end notices; the venue's shots pause while a
# reward is shown and go on after it. The demo quits by itself.
#   RewardsRun.sh <folder> <fretvault> <fv_songgen> <fv_worldgen>
set -eu
folder=$1 fretvault=$2 songgen=$3 worldgen=$4
fail() { echo "RewardsRun: $*" >&2; exit 1; }

rm -rf "$folder"
"$songgen" folder "$folder" --bars 4 > /dev/null
"$worldgen" rewards "$folder" > /dev/null
cd "$folder"
"$fretvault" --program-folder . --load-block urn:Rewards AssetWeb.Path=. --frames 3000 \
  Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 > run.log 2>&1 \
  || fail "the run failed (run.log)"
# The flows' lines, without the log's time stamps.
sed -n 's/^[0-9/]* [0-9:.]*\t\(reward flow\|venue flow\): /\1: /p' run.log > flows.txt
grep -q 'refused' run.log && fail "refused: $(grep refused run.log | head -1)"
grep -q '^venue flow: [1-9][0-9]* ambient shots$' flows.txt || fail "no ambient playlist"
[ "$(grep -c '^venue flow: shot ' flows.txt)" -ge 3 ] || fail "fewer than three ambient shots"
grep -q 'rewards: done' run.log || fail "the demo did not end"
for key in GuitarA GuitarB; do
  # The reward's lines, from its begin notice to its end notice.
  sed -n "/^reward flow: OnFlowBegin $key\$/,/^reward flow: OnFlowEnd $key\$/p" flows.txt > "$key.txt"
  grep -q "^reward flow: OnFlowEnd $key\$" "$key.txt" || fail "$key: no end notice"
  for state in 6 7 8 9 10 13 12 14; do
    grep -q "^reward flow: state $state\$" "$key.txt" || fail "$key: no state $state"
  done
  # The playlist's first pass: two camera shots, then the final one.
  first=$(sed -n '/^reward flow: state 7$/,/^reward flow: state 10$/p' "$key.txt" | grep '^reward flow: shot ' |
    sed 's/^reward flow: shot //' | tr '\n' ' ')
  echo "$first" | grep -Eq '^cam_[1-3] cam_[1-3] final_[12] $' || fail "$key: first pass $first"
  [ "$(echo "$first" | cut -d' ' -f1)" != "$(echo "$first" | cut -d' ' -f2)" ] || fail "$key: a shot twice: $first"
  grep -q '^reward flow: FadeBlackOut$' "$key.txt" || fail "$key: no fade out"
  grep -q '^reward flow: FadeBlackIn$' "$key.txt" || fail "$key: no fade in"
  grep -q "^reward flow: OnRewardEnd $key\$" "$key.txt" || fail "$key: no OnRewardEnd"
  # The venue paused for it.
  grep -q '^venue flow: presentation ends$' "$key.txt" || fail "$key: the venue's shots went on"
done
# The second came from the pending rewards after the first had lingered.
sed -n '/^reward flow: OnFlowEnd GuitarA$/,/^reward flow: OnFlowBegin GuitarB$/p' flows.txt | grep -q '^reward flow: state 4$' ||
  fail "GuitarB did not come through the pending rewards"
grep -c '^reward flow: shot \|^venue flow: shot ' flows.txt | sed 's/^/RewardsRun: shots /'
