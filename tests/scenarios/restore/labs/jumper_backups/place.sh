# Puts the backups into the backup folder under the names the flash tool
# gives them: $1 is the backup folder.
set -e
mkdir -p "$1"
cp older.bin "$1/001F2B4C1A30.bc3.0.p7.0.0.bin"
cp same.bin "$1/001F2B4C1A30.bc3.1.bin"
cp newer.bin "$1/001F2B4C1A30.bc3.2.p7.1.3.bin"
cp other_mac.bin "$1/001F2B4C1A99.bc3.2.bin"
cp other_model.bin "$1/001F2B4C1A30.bc3.2.p0.0.0.bin"
