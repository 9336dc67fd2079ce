# Sourced: takes a Wine prefix of the pool for this run alone, and sets
# WINEPREFIX to it. A run that needs a Wine session to itself (the self-test,
# whose version setting is keyed by file name and which ends every program of
# its session; a test that fills the session's atom table) takes one. The
# pool's prefixes are copies of the one that scripts/setup.sh made, which no
# run uses itself, each made on first use; ctest names the one a run gets
# (its resource group, with scripts/test.sh's resource file). Without ctest's
# word a run takes the first, and a lock keeps two runs apart: fd 9 holds it
# until the run ends.
pool_base=${NV_SELFTEST_WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix-selftest}
pool_group=${CTEST_RESOURCE_GROUP_0_WINE_PREFIXES:-id:1,slots:1}
pool_id=${pool_group#id:}
pool_id=${pool_id%%,*}
export WINEPREFIX=$pool_base-$pool_id
[ -f "$pool_base/.nvtools-ready" ] || { echo "FAIL: no Wine prefix $pool_base; run scripts/setup.sh"; exit 1; }
exec 9>"$WINEPREFIX.lock"
flock -w 900 9 || { echo "FAIL: the Wine prefix $WINEPREFIX stayed in use for 15 minutes"; exit 1; }
if [ ! -f "$WINEPREFIX/.nvtools-ready" ]; then
  rm -rf "$WINEPREFIX" "$WINEPREFIX.new"
  cp -a "$pool_base" "$WINEPREFIX.new"
  mv "$WINEPREFIX.new" "$WINEPREFIX"
fi
