// Compiled with one module's include folders only: VESKA_PROBE_HEADER must be found exactly when
// VESKA_PROBE_FOUND is 1 (a header of the module itself or one below), and not found otherwise
// (a module above: the include fails to build).
#if __has_include(VESKA_PROBE_HEADER) != VESKA_PROBE_FOUND
#error "the include folders of this module do not follow the README's Layout table"
#endif
int main() { return 0; }
