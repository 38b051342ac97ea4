#!/bin/sh
# The driver takes the file system's names: "ø" (which Windows-1252 holds) and
# "Ł" (which it does not) reach the disk as given, for the RTF and the PDF.
set -e
driver=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for name in "Søknad" "Søknad Łukasz"; do
  printf '{\\rtf1\\ansi Brev til %s\\par}' "$name" > "$dir/$name.rtf"
  "$driver" "$dir/$name.rtf" "$dir/$name.pdf"
  pdftotext "$dir/$name.pdf" - | grep -q "Brev til"
done
[ "$(ls "$dir" | sort | tr '\n' '|')" = "Søknad Łukasz.pdf|Søknad Łukasz.rtf|Søknad.pdf|Søknad.rtf|" ]
