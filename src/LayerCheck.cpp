// The whole of one core library, linked with only the libraries it may use
// (src/CMakeLists.txt): a call into a layer it may not use is an undefined
// symbol here, and the build fails.
int main() { return 0; }
