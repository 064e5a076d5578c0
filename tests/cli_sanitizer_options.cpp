// Under AddressSanitizer, the leak checker's scan at exit can fault on the
// dynamic thread-local storage of a test that has loaded the module and the
// image library's codecs; tracking __tls_get_addr is what goes wrong, and
// the scan is sound without it. Without the sanitizer nothing reads this.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
