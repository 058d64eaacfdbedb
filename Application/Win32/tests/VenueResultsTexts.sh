#!/bin/sh
# The results screen's labels in a language: a song played over the venue
# with the menus' sign-in writes results.json, and each label is the text
# that the venue's table gives its id in that language, as fv_venuekit dump
# prints it. Nothing is drawn: the labels are read from the results, and
# the venue's folder would otherwise draw every frame of the song.
# Usage: VenueResultsTexts.sh FRETVAULT VENUEKIT FOLDER LANGUAGE
fretvault=$1 venuekit=$2 folder=$3 language=$4
cd "$folder" || exit 2
results=results-$language.json
rm -f "$results"
"$fretvault" --program-folder . --load-block urn:Venue,urn:Menus Headless.InputScript=Input/signin.script \
  Headless.Game=TQGame_PlaySong_Flow Headless.Arrangement=5F0A0004000000000000000000000001 \
  TQ.EnableAutoPlay=true TQ.Language="$language" Headless.FrameRate=0 Headless.Renderer=none \
  Headless.Results="$results" \
  > "run-$language.log" 2>&1 || { echo "the run failed"; tail -5 "run-$language.log"; exit 1; }
"$venuekit" dump Data/Localization/VenueTexts.csv > dump.txt || exit 1
failed=0
for pair in ArtistLabel:4078 AlbumLabel:4079 AccuracyLabel:4193 StreakLabel:4194; do
  label=${pair%%:*} id=${pair#*:}
  wanted=$(awk -F '\t' -v id="$id" -v l="$language" '$1 == id && $2 == l { print $3 }' dump.txt)
  got=$(sed -n "s/.*\"$label\" : \"\(.*\)\",\{0,1\}$/\1/p" "$results" | head -n 1)
  echo "$label ($id, language $language): \"$got\", the table's \"$wanted\""
  if [ -z "$wanted" ] || [ "$got" != "$wanted" ]; then failed=1; fi
done
exit $failed
