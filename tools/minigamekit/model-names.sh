#!/bin/sh
# model-names.sh [--ids] MODELS [PATTERN]: the flat-model manager refuses a
# model that names a property id otherwise than a model loaded before it, or
# gives a known name another id, so ids and names pair one to one among a
# folder's models. Prints "property 0xID is A here, B before" and
# "property A is 0xID here, 0xID before" for each pair that disagrees (with
# --ids only the first kind; with PATTERN, only where one side comes from a
# model whose file name matches PATTERN) and fails.
names=1
if [ "$1" = "--ids" ]; then names=0; shift; fi
cd "$1" || exit 2
# Ids are written in decimal or as 0x hex: both are read as numbers, so one
# id written both ways is one id.
grep -Ho '<property id="[0-9A-Fa-fx]*" name="[A-Za-z0-9_]*"' ./*.flat |
  sed 's|^\./\([^:]*\):<property id="\([0-9A-Fa-fx]*\)" name="\([^"]*\)"|\2 \3 \1|' |
  awk '
    function number(text,    value, i, digit) {
        if (substr(text, 1, 2) != "0x" && substr(text, 1, 2) != "0X") return text + 0
        value = 0
        for (i = 3; i <= length(text); ++i) {
            digit = index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
            if (digit < 0) return -1
            value = value * 16 + digit
        }
        return value
    }
    { printf "%.0f %s %s\n", number($1), $2, $3 }' | sort -k1,1n -k2,2 |
  awk -v pattern="$2" -v names="$names" '
    function own(file) { return pattern == "" || file ~ pattern }
    {
        if (!($1 in name)) { name[$1] = $2; mine[$1] = own($3) }
        else if ($2 == name[$1]) { if (own($3)) mine[$1] = 1 }
        else if (mine[$1] || own($3)) {
            printf "property 0x%08X is %s here (%s), %s before\n", $1, $2, $3, name[$1]
            bad = 1
        }
        if (!names) next
        if (!($2 in id)) { id[$2] = $1; named[$2] = own($3) }
        else if ($1 == id[$2]) { if (own($3)) named[$2] = 1 }
        else if (named[$2] || own($3)) {
            printf "property %s is 0x%08X here (%s), 0x%08X before\n", $2, $1, $3, id[$2]
            bad = 1
        }
    }
    END { exit bad }'
