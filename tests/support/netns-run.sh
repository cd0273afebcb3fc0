#!/bin/sh
# Runs a suite that makes network namespaces. Root runs it as it is. Anyone else runs it in a
# user namespace of their own, with its own network (loopback up) and mounts, where they hold the
# rights to make and join namespaces; /run there is a fresh tmpfs, so `ip netns` can keep its
# files in /run/netns. The suites keep XDG_RUNTIME_DIR in the build folder.
if [ "$(id -u)" = 0 ]; then
    exec "$@"
fi
exec unshare --user --map-root-user --net --mount --propagation private -- \
    sh -c 'ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run && exec "$@"' sh "$@"
