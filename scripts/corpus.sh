# Sourced by the scripts that read real files besides the tests' own: names
# the extra corpus, a folder of further real WAVE and AVI files.
#   RIFFMETA_EXTRA_CORPUS   that folder; by default the shared corpus
#                           beside the checkout; empty for none. (The CMake
#                           cache variable of the same name starts from it.)
#   extra_corpus NAME       sets the array extra_corpus_dirs to the folder
#                           when it is there, else to nothing; says which on
#                           standard error, once, as NAME.
# The generated corpus is the build's riffmeta_real_corpus target
# (build/<preset>/real-corpus), or tests/corpus/make_real.sh DIR.
corpus_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RIFFMETA_EXTRA_CORPUS=${RIFFMETA_EXTRA_CORPUS-$corpus_root/../shared/corpus/real}

extra_corpus() {
    extra_corpus_dirs=()
    if [ -n "$RIFFMETA_EXTRA_CORPUS" ] && [ -d "$RIFFMETA_EXTRA_CORPUS" ]; then
        extra_corpus_dirs=("$RIFFMETA_EXTRA_CORPUS")
        echo "$1: extra corpus $RIFFMETA_EXTRA_CORPUS: $(find "$RIFFMETA_EXTRA_CORPUS" -type f | wc -l) files" >&2
    else
        echo "$1: extra corpus not present (RIFFMETA_EXTRA_CORPUS='$RIFFMETA_EXTRA_CORPUS'): its files skipped" >&2
    fi
}
