#!/usr/bin/env bash
# pelorin-decode starts without libpq and what it pulls in (TLS, Kerberos,
# LDAP): they are loaded from the PostgreSQL back end's module only when an
# archive command names a server.
#   tool-starts-without-libpq.sh PELORIN_DECODE
set -euo pipefail
tool=$1
heavy='libpq|libssl|libcrypto|libgssapi|libkrb5|libldap|libsasl'
status=0
if ldd "$tool" | grep -E "$heavy"; then
  echo "$tool links the libraries above"
  status=1
fi
loaded=$(LD_DEBUG=libs "$tool" --version 2>&1 >/dev/null | grep -E "calling init: .*($heavy)" || true)
if [ -n "$loaded" ]; then
  echo "pelorin-decode --version loads:"
  echo "$loaded"
  status=1
fi
exit $status
