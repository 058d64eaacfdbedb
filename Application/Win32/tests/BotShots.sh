# Sourced by the bot camera shot tests: the venue song folder they play, the
# check that a player's bot camera films and is active, and the reader of
# `fv_highwaykit shot`'s counts. The caller defines fail() and sets
# fretvault, songgen, kit and venuekit.

# Writes the venue song folder "song" in the current folder.
write_venue_song() {
  "$songgen" folder song --bars 8 > /dev/null
  "$kit" song > /dev/null
  "$venuekit" song > /dev/null
}

# The bot camera that films player $2 in log $1 became that player's camera.
check_bot_films() {
  bot=$(sed -n "s/.*headless: bot camera \(0x[0-9A-F]*\) films player $2.*/\1/p" "$1" | head -1)
  [ -n "$bot" ] || fail "no bot camera films player $2"
  grep -q "camera service: player $2 camera $bot active" "$1" \
    || fail "the bot $bot never became player $2's camera"
}

# The six numbers of a shot's counts: headstock and where, body and where,
# grey and coloured pixels.
read_shot() {
  sed -n 's/^headstock \([0-9]*\) at \(-\{0,1\}[0-9]*\), body \([0-9]*\) at \(-\{0,1\}[0-9]*\), grey \([0-9]*\), coloured \([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' "$1"
}
