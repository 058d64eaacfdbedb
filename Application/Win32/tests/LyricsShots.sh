#!/bin/sh
# A vocals song on the venue kit: the lyrics line is laid out once (the log
# counts its syllables and glyphs) and drawn at the bottom of the picture,
# its banner over the stage's grey floor; sung into the microphone, the
# syllable being sung lights up (its glyphs at the line's full amber, the
# others at 0.55) while it is due: the take's syllable from 6.0 s is
# matched a little into it and lit until it ends, so one of the shots at
# 6.1, 6.2 and 6.3 s shows it (some 1,000 lit pixels); the same moments
# with no microphone show none.
#   LyricsShots.sh <folder> <fretvault> <fv_songgen> <fv_highwaykit> <fv_venuekit>
set -eu
folder=$1 fretvault=$2 songgen=$3 kit=$4 venuekit=$5
fail() { echo "LyricsShots: $*" >&2; exit 1; }
# Grey and coloured pixels of the bottom half of a shot.
bottom() {
  "$kit" shot "$1" bottom | sed -n 's/^.*, grey \([0-9]*\), coloured \([0-9]*\)$/\1 \2/p'
}
play() {  # <shot name> <log> [settings]
  shot=$1 log=$2
  shift 2
  "$fretvault" --program-folder vsong --load-block urn:Venue Headless.Game=TQGame_PlaySong_Flow \
    Headless.Arrangement=5F0A0004000000000000000000000001 "$@" Headless.ScreenShotTimes=6,6.1,6.2,6.3 \
    Headless.ScreenShot="$shot" Headless.DrawShotsOnly=true Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1 \
    > "$log" 2>&1 || fail "the song failed ($log)"
  grep -q "lyrics: 32 syllables, 72 glyphs" "$log" || fail "no lyrics line in $log ($(grep 'lyrics:' "$log" | head -1))"
}

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$songgen" folder vsong --bars 8 --vocals > /dev/null
"$kit" vsong > /dev/null
"$venuekit" vsong > /dev/null
"$songgen" sing vsong/Data/Songs/Generated.chart sung.wav > /dev/null
play sung.png sung.log "Headless.Mic=$folder/sung.wav"
grep -q "vocals: microphone 1 listens" sung.log || fail "the microphone did not listen"
play quiet.png quiet.log
for shot in sung_6.png quiet_6.png; do
  [ -f "$shot" ] || fail "no $shot"
  set -- $(bottom "$shot")
  [ $# -eq 2 ] || fail "$shot unreadable"
  # The stage's floor alone leaves some 380000 grey pixels in the bottom
  # half; the banner covers about 80000 of them.
  [ "$1" -le 340000 ] || fail "$shot: no banner over the floor (grey $1)"
  [ "$2" -ge 20000 ] || fail "$shot: no glyphs (coloured $2)"
done
! cmp -s sung_6.png quiet_6.png || fail "the sung syllables are not lit"
# Lit and unlit glyph pixels of a shot.
glyphs() { "$venuekit" lyrics "$1" | sed -n 's/^lyrics lit \([0-9]*\), unlit \([0-9]*\)$/\1 \2/p'; }
most=0
for t in 6.1 6.2 6.3; do
  for take in sung quiet; do [ -f "${take}_$t.png" ] || fail "no ${take}_$t.png"; done
  set -- $(glyphs "sung_$t.png")
  [ $# -eq 2 ] || fail "sung_$t.png unreadable"
  [ "$1" -gt "$most" ] && most=$1
  set -- $(glyphs "quiet_$t.png")
  [ $# -eq 2 ] || fail "quiet_$t.png unreadable"
  [ "$1" -le 50 ] || fail "quiet_$t.png: $1 lit glyph pixels with nothing sung"
  [ "$2" -ge 1000 ] || fail "quiet_$t.png: no unlit glyphs ($2)"
done
[ "$most" -ge 200 ] || fail "no sung syllable lit at 6.1, 6.2 or 6.3 s (at most $most lit pixels)"
echo "LyricsShots: ok (sung $(bottom sung_6.png); quiet $(bottom quiet_6.png); $most lit glyph pixels)"
