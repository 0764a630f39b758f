#!/bin/sh
# The XML reader's own speed on each writer's Word XML, side by side with expat.
#
#   bench/xml_bench.sh [xml_bench options, e.g. --runs 15]
#
# Main parts: LibreOffice's from bench/docx/ and tests/fixtures/docx/, pandoc's, AbiWord's and
# python-docx's from bench/out/writers/ (converted by bench/docx/make_writers.py, the benchmark's own
# documents by writer, which keeps them there between runs). The bench program
# links expat (Debian libexpat1-dev), so it is built here, not by CMake. XML_BENCH_FLAGS, if set,
# is given to the compiler too (bench/xml_layers.sh builds it without a fast path so).
set -eu
cd "$(dirname "$0")/.."
out=bench/out
python3 bench/docx/make_writers.py "$out/writers" "$out/xml/tree" --writers pandoc,abiword,python-docx \
  --copies 1 >/dev/null
for writer in libreoffice pandoc abiword python-docx; do
  rm -rf "$out/xml/$writer"
  mkdir -p "$out/xml/$writer"
done
extract() {  # WRITER DOCX...
  writer=$1
  shift
  for f in "$@"; do
    unzip -p "$f" word/document.xml > "$out/xml/$writer/$(basename "$f" .docx).xml"
  done
}
extract libreoffice bench/docx/*.docx tests/fixtures/docx/*.docx
extract pandoc "$out"/writers/pandoc/*.docx
extract abiword "$out"/writers/abiword/*.docx
extract python-docx "$out"/writers/python-docx/*.docx
${CXX:-c++} ${XML_BENCH_FLAGS:-} -O3 -DNDEBUG -std=c++20 -I src -c src/xml/xml_classify_avx2.cpp -mavx2 -o "$out/xml_classify_avx2.o"
${CXX:-c++} ${XML_BENCH_FLAGS:-} -O3 -DNDEBUG -std=c++20 -I src -c src/xml/xml_classify_avx512.cpp -mavx512bw \
  -o "$out/xml_classify_avx512.o"
${CXX:-c++} ${XML_BENCH_FLAGS:-} -O3 -DNDEBUG -std=c++20 -I src bench/xml_bench.cpp src/xml/xml_reader.cpp src/xml/xml_markup.cpp \
  src/xml/xml_decl.cpp src/xml/xml_classify.cpp src/cpu/cpu.cpp src/xml/name_memory_posix.cpp src/docx/text_memory_posix.cpp "$out/xml_classify_avx2.o" "$out/xml_classify_avx512.o" -lexpat \
  -o "$out/xml_bench"
exec "$out/xml_bench" "$@" libreoffice="$out/xml/libreoffice" pandoc="$out/xml/pandoc" \
  abiword="$out/xml/abiword" python-docx="$out/xml/python-docx"
