#!/usr/bin/env bash
# Runs every example of the README's tools table as written, each in a fresh
# scratch folder after the steps it needs, with the tools of a build folder,
# and fails when one fails. The steps are listed below for each example; an
# example of the table that the list lacks, or one listed that the table no
# longer has, fails the run too, so that the README and this list cannot
# drift apart.
#
#   tools/readme-examples.sh BUILD_DIR SCRATCH_DIR [EXAMPLE_PATTERN]
#
# EXAMPLE_PATTERN (an extended regular expression) runs only the examples it
# matches; the check of the list against the table is made all the same.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?the build folder}" && pwd)
scratch=${2:?the scratch folder}
pattern=${3:-}
readme=$root/README.md

# The steps before each example, run in its scratch folder with the same
# tools; "clone-tools" and "clone-docs" link the clone's tools/ and docs/
# folders in, for examples that name files of the clone. An example without
# steps is listed with none.
declare -A steps=(
  ["fretvault --program-folder song Headless.Game=TQGame_PlaySong_Flow Headless.Arrangement=5F0A0004000000000000000000000001 TQ.EnableAutoPlay=true"]="fv_songgen folder song"
  ["fv_songgen folder song"]=""
  ["fv_songgen folder song --bars 8"]=""
  ["fv_songgen folder first --id 0FD1A74A18DF4E6391BD4A05CF2DCE32"]=""
  ["fv_songgen dump song/Data/Songs/Generated.chart"]="fv_songgen folder song --bars 8"
  ["fv_guitarsynth chart song/Data/Songs/Generated.chart take.wav"]="fv_songgen folder song --bars 8"
  ["fv_notedetect --match-note 40 riff.wav"]="fv_guitarsynth riff riff.wav"
  ["fv_notedetect --list-devices"]=""
  ["fv_contentgen content --songs 12"]=""
  ["fv_contentgen song --career"]="fv_songgen folder song --bars 8"
  ["fv_tonekit content --pluck dry.wav"]="fv_contentgen content --songs 12"
  ["fv_tonerender --preset tools/tonerender/presets/crunch.json out.wav"]="clone-tools"
  ["fv_bankgen first-sound First.bnk"]=""
  ["fv_bankgen dump First.bnk"]="fv_bankgen first-sound First.bnk"
  ["fv_soundplay --bank First.bnk --post 0:Play_Sine_PCM --buffers 100 --wav First.wav"]="fv_bankgen first-sound First.bnk"
  ["fv_wavcheck First.wav"]="fv_bankgen first-sound First.bnk; fv_soundplay --bank First.bnk --post 0:Play_Sine_PCM --buffers 100 --wav First.wav"
  ["psarc-pack docs docs.psarc"]="clone-docs"
  ["psarc-pack list docs.psarc"]="clone-docs; psarc-pack docs docs.psarc"
  ["psarc-pack extract docs.psarc out"]="clone-docs; psarc-pack docs docs.psarc"
  ["fv_dlcpack keygen secret.key"]=""
  ["fv_saves write saves Alice"]=""
  ["fv_saves list saves"]="fv_saves write saves Alice"
  ["fv_online upload store.sqlite game_Test 900 --user 3"]=""
  ["fv_online list store.sqlite"]="fv_online upload store.sqlite game_Test 900 --user 3"
  ["fv_online submit . game_Test tools/online/score.json --user 4"]="clone-tools; fv_online upload Tmp/Cloud/PlatformStandIn.sqlite game_Test 900 --user 3"
  ["fv_worldgen world --entities 100"]=""
  ["fv_menukit song"]="fv_songgen folder song --bars 8; fv_highwaykit song"
  ["fv_menukit keys song nosong songs back quit"]="fv_songgen folder song --bars 8; fv_highwaykit song; fv_menukit song"
  ["fv_worldgen flow flowdemo"]=""
  ["fv_worldgen scene scene --instanced 150"]=""
  ["fv_worldgen ui uidemo"]=""
  ["fv_worldgen rewards song"]="fv_songgen folder song --bars 8"
  ["fretvault --program-folder song --load-block urn:Rewards AssetWeb.Path=song Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1"]="fv_songgen folder song --bars 8; fv_worldgen rewards song"
  ["fv_actionmap write maps.xml"]=""
  ["fv_actionmap dump maps.xml"]="fv_actionmap write maps.xml"
  ["fv_kyf write tools/kyf/demo.json scene.kyf"]="clone-tools"
  ["fv_kyf write --mesh Gem.kyf"]=""
  ["fv_kyf legacy old.kyf"]=""
  ["fv_kyf write tools/kyf/frame.json boxes.kyf"]="clone-tools"
  ["fv_kyf render boxes.kyf out.png"]="clone-tools; fv_kyf write tools/kyf/frame.json boxes.kyf"
  ["fv_kyf write --shadow-scene shadows.kyf"]=""
  ["fv_kyf render --shadows shadows.kyf out/"]="fv_kyf write --shadow-scene shadows.kyf"
  ["fv_kyf render out/controllers.kyf t1.png --time 1.5"]="fv_animgen controllers out/"
  ["fv_font write f.kff --version 5"]=""
  ["fv_font layout f.kff \"Fretvault 123\""]="fv_font write f.kff --version 5"
  ["fv_highwaykit song"]=""
  ["fv_highwaykit dump song/Scenes/FretMarker.kyf"]="fv_highwaykit song"
  ["fv_highwaykit dump song/Sequences/FX_Neutral_Loop.kf"]="fv_highwaykit song"
  ["fv_venuekit song"]="fv_highwaykit song"
  ["fv_venuekit dump song/Data/TQCrowd/Windows/Anims.bin"]="fv_highwaykit song; fv_venuekit song"
  ["fv_venuekit anims --damaged truncated bad.bin"]=""
  ["fv_minigamekit out"]=""
  ["fv_minigamekit dump out/CheckGame_Config.xml"]="fv_minigamekit out"
  ["fv_minigamekit check out"]="fv_minigamekit out"
  ["fv_minigamekit check --quiet out"]="fv_minigamekit out"
  ["fv_minigamekit geese geese"]=""
  ["fv_minigamekit dump geese/Data/TQAssets/TQ_ZazoDoror/Geese/Geese_Config.xml"]="fv_minigamekit geese geese"
  ["fv_minigamekit dump geese/Minigames/Geese_Messages.xml"]="fv_minigamekit geese geese"
  ["fv_minigamekit chordshooter zombies"]=""
  ["fv_minigamekit bomb bomb"]=""
  ["fv_minigamekit baseball ballpark"]=""
  ["fv_minigamekit slider slider"]=""
  ["fv_minigamekit slider-board slider"]="fv_minigamekit slider slider"
  ["fv_minigamekit slider-board slider --wrong"]="fv_minigamekit slider slider"
  ["fv_minigamekit climber climber"]=""
  ["fv_minigamekit supergeese sky"]=""
  ["fv_minigamekit lanedash mesa"]=""
  ["fv_meshgen out"]=""
  ["fv_meshgen --frames 60 out"]="fv_meshgen out"
  ["fv_animgen curves out/"]=""
  ["fv_animgen controllers out/"]=""
  ["fv_animgen clips out/"]=""
  ["fv_animgen actor out/"]=""
  ["fv_animgen older out/"]=""
  ["fv_animgen check out/"]="fv_animgen curves out/"
  ["fv_image samples s/"]=""
  ["fv_image dump s/tga_type2_24bit.tga out.png"]="fv_image samples s/"
  ["fv_gpucheck out"]=""
  ["fv_rendercheck frame out/"]=""
  ["fv_rendercheck compile lit.hlsl lit.vso"]="fv_rendercheck shaders out/; cp out/programs/LitColor.hlsl lit.hlsl"
  ["fv_rendercheck shaders out/"]=""
  ["fv_rendercheck textures out/"]=""
  ["fv_rendercheck reset out/"]=""
  ["fv_rendercheck settings --select 1003:1"]=""
  ["fv_rendercheck effects fx/ out/"]="fv_shadergen --effects fx/"
  ["fv_rendercheck binary ksb/ out/"]="fv_shadergen --ksb ksb/"
  ["fv_shadergen --demo out"]=""
  ["fv_shadergen --ksb ksb/"]=""
  ["fv_shadergen --pixel 00000307-00003001-00000000-81000010-30000011"]=""
  ["fv_shadergen --standard 00000040-00000000-52100000-00000000 00000001-00000800-00000000-00080000-00000000"]=""
  ["fv_shadergen --precache"]=""
  ["fv_shadergen --effects fx/"]=""
  ["fv_matview out/"]=""
  ["fv_matview --window out/"]=""
  ["fv_meshgen out/"]=""
  ["fv_matview --frames 60 out/"]="fv_meshgen out/"
  ["fv_matview --clips 60 out/"]="fv_animgen clips out/"
  ["fv_matview --clips 120 out/"]="fv_animgen clips out/"
  ["fv_matview --actor 180 out/arm.kfm"]="fv_animgen actor out/"
  ["fv_movie write hello.gfx --size 640x360 --fps 24 --frames 48 --script tools/movie/samples/hello.lua"]="clone-tools"
  ["fv_movie info hello.swf"]="clone-tools; fv_movie write hello.gfx --size 640x360 --fps 24 --frames 48 --script tools/movie/samples/hello.lua"
  ["fv_movie run hello.swf --frames 30 --invoke setScore:5 --get _root.score"]="clone-tools; fv_movie write hello.gfx --size 640x360 --fps 24 --frames 48 --script tools/movie/samples/hello.lua"
  ["fv_fxcheck out/"]=""
  ["fv_fxcheck --window out/"]=""
  ["fv_particlegen frames out/"]=""
  ["fv_particlegen frames out/ --birth-rate 0"]=""
  ["fv_particlegen frames --scene fountain --frames 120 --every 20 out/"]=""
  ["fv_particlegen frames --scene fountain out/ --ground-width 0"]=""
  ["fv_particlegen frames --window out/"]=""
  ["fv_particlegen write out/"]=""
  ["fv_particlegen check out/"]="fv_particlegen write out/"
  ["fv_particlegen frames --files out/"]="fv_particlegen write out/"
  ["fv_particlegen legacy out/"]=""
  ["fv_particlegen frames --file out/old_fountain_20309.kyf out/"]="fv_particlegen legacy out/"
)

# The table's rows: "| `tool` | what it does | examples |"; an example is a
# span in backquotes whose first word is a tool of the table.
rows=$(awk '/^\| tool \| what it does \| example \|/ { on = 1; next }
            on && /^\|---/ { next }
            on && /^\|/ { print; next }
            on { exit }' "$readme")
if [ -z "$rows" ]; then
  echo "readme-examples: no tools table in $readme"
  exit 1
fi
tools=$(printf '%s\n' "$rows" | cut -d'|' -f2 | tr -d ' `')
declare -A isTool=()
for tool in $tools; do isTool[$tool]=1; done
examples=()
while IFS= read -r row; do
  cell=$(printf '%s' "$row" | awk -F'|' '{ print $(NF - 1) }')
  while IFS= read -r span; do
    [ -n "$span" ] || continue
    first=${span%% *}
    # Looked up in the shell: a pipeline to grep per span once answered
    # no for a tool of the table on a loaded machine.
    if [ -n "${isTool[$first]+tool}" ]; then examples+=("$span"); fi
  done < <(printf '%s' "$cell" | grep -o '`[^`]*`' | tr -d '`')
done <<< "$rows"

# Each tool by its name, from the build folder.
declare -A paths=()
for tool in $tools; do
  if [ "$tool" = fretvault ]; then
    paths[$tool]=$build/Application/Win32/fretvault
  else
    paths[$tool]=$(find "$build/tools" -maxdepth 2 -type f -name "$tool" -perm -u+x | head -n 1)
  fi
  if [ ! -x "${paths[$tool]}" ]; then
    echo "readme-examples: $tool is not built in $build"
    exit 1
  fi
  eval "$tool() { \"\${paths[$tool]}\" \"\$@\"; }"
done
clone-tools() { ln -s "$root/tools" tools; }
clone-docs() { ln -s "$root/docs" docs; }

failed=0
declare -A inTable=()
for example in "${examples[@]}"; do
  inTable[$example]=1
  if [ -z "${steps[$example]+listed}" ]; then
    echo "readme-examples: the README's example \"$example\" has no steps listed in $0"
    failed=1
  fi
done
for example in "${!steps[@]}"; do
  if [ -z "${inTable[$example]+shown}" ]; then
    echo "readme-examples: \"$example\" is listed in $0 but is no longer in the README's tools table"
    failed=1
  fi
done

ran=0
passed=0
number=0
for example in "${examples[@]}"; do
  number=$((number + 1))
  [ -z "$pattern" ] || printf '%s\n' "$example" | grep -qE -- "$pattern" || continue
  [ -n "${steps[$example]+listed}" ] || continue
  folder=$scratch/$number
  rm -rf "$folder" && mkdir -p "$folder"
  log=$folder.log
  ran=$((ran + 1))
  (
    cd "$folder" || exit 1
    if [ -n "${steps[$example]}" ]; then
      eval "${steps[$example]}" || { echo "(a step before the example failed: ${steps[$example]})"; exit 1; }
    fi
    eval "$example"
  ) > "$log" 2>&1
  code=$?
  if [ $code -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok: $example"
    # Kept only when it failed, for a look at what it left.
    rm -rf "$folder" "$log"
  else
    echo "FAILED (exit $code): $example"
    sed 's/^/    /' "$log" | tail -n 15
    failed=1
  fi
done
echo "$passed passed, $((ran - passed)) failed"
exit $failed
