# Sourced by the checks that install a build tree (cmake --install, cpack):
# each install rewrites BUILD_DIR/install_manifest*.txt, the list a user
# keeps to remove an install of their own. save_manifests copies the lists
# into a folder before the check installs; restore_manifests puts them back
# afterwards and removes the lists the check's own installs wrote.
#
# save_manifests BUILD_DIR KEEP_DIR
save_manifests() {
  mkdir -p "$2"
  for manifest in "$1"/install_manifest*.txt; do
    if [ -f "$manifest" ]; then
      cp -p "$manifest" "$2/"
    fi
  done
}

# restore_manifests BUILD_DIR KEEP_DIR
restore_manifests() {
  rm -f "$1"/install_manifest*.txt
  for manifest in "$2"/install_manifest*.txt; do
    if [ -f "$manifest" ]; then
      cp -p "$manifest" "$1/"
    fi
  done
}
