# Sourced by the scripts that run Wine. Wine turns Windows names into the
# system's file names through the locale's character set: without a UTF-8
# locale (LANG unset, as in a minimal container or a fresh root) a name
# beyond ASCII cannot be made at all. Windows users are not affected.
use_utf8_locale_for_wine() {
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] && return 0
  echo "No UTF-8 locale is set (LANG=${LANG:-unset}, LC_ALL=${LC_ALL:-unset}): Wine runs with LC_ALL=C.UTF-8," \
    "so that it can name files beyond ASCII."
  LC_ALL=C.UTF-8
  export LC_ALL
}
