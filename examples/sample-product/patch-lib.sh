# Helpers of the version scripts (v2.sh ...), which run inside a copy of the previous
# version's source tree. Each helper fails when it finds nothing to change, so a version
# script cannot silently drift from the tree it patches.

# replace_line FILE OLD NEW: every line that is exactly OLD becomes NEW.
replace_line() {
  local file=$1 old=$2 new=$3
  grep -qxF -- "$old" "$file" || { echo "replace_line: no line '$old' in $file" >&2; return 1; }
  OLD=$old NEW=$new awk '$0 == ENVIRON["OLD"] { print ENVIRON["NEW"]; next } { print }' "$file" >"$file.tmp" &&
    cat "$file.tmp" >"$file" && rm -f "$file.tmp"
}

# insert_after FILE LINE NEW: NEW goes after every line that is exactly LINE.
insert_after() {
  local file=$1 line=$2 new=$3
  grep -qxF -- "$line" "$file" || { echo "insert_after: no line '$line' in $file" >&2; return 1; }
  LINE=$line NEW=$new awk '{ print } $0 == ENVIRON["LINE"] { print ENVIRON["NEW"] }' "$file" >"$file.tmp" &&
    cat "$file.tmp" >"$file" && rm -f "$file.tmp"
}
