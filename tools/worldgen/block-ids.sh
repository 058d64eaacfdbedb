#!/bin/sh
# Fails when one data id names two entities among a program folder's blocks:
# blocks loaded together find each other's entities by data id, so two kits
# writing the same id into one folder make one block's references reach the
# other's entity. Prints each id written more than once with its blocks.
folder=$1
if [ -z "$folder" ] || ! ls "$folder"/Blocks/*.xblock > /dev/null 2>&1; then
  echo "no blocks under ${folder:-(no folder given)}/Blocks"
  exit 2
fi
clashes=$(for block in "$folder"/Blocks/*.xblock; do
  grep -o '<entity [^>]*id="{[^}]*}"' "$block" | sed 's/.*id="\({[^}]*}\)".*/\1/' |
    sed "s|\$| $(basename "$block")|"
done | sort | awk '{ n[$1]++; where[$1] = where[$1] " " $2 } END { for (id in n) if (n[id] > 1) print id where[id] }' | sort)
if [ -n "$clashes" ]; then
  echo "data ids written more than once:"
  echo "$clashes"
  exit 1
fi
echo "every data id of $(ls "$folder"/Blocks/*.xblock | wc -l) blocks names one entity"
