// A loadable library that lacks the transliteration function: the module
// must load it and then find nothing to call.
extern "C" __attribute__((visibility("default"))) int translit_nosym_marker(void) {
    return 1;
}
