// Placeholder translation unit so the library always has a member.
namespace platform { int versionMajor() { return 1; } }
