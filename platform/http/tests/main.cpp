// The network tests need a Qt application object on the main thread: the client's manager and the
// local test servers run on its events, pumped by pumpUntil().
#include <gtest/gtest.h>

#include <QCoreApplication>

#if defined(QUORIN_SANITIZED)
// OpenSSL keeps a random generator per thread that uses it; those of the network thread Qt runs for
// TLS are freed by OpenSSL's thread-exit handler, which may not have run when the leak check does.
// The suppression names OpenSSL's functions, so allocation stacks must be unwound through OpenSSL
// (built without frame pointers): the slow unwinder does that.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:RAND_get0_public\nleak:RAND_get0_private\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
