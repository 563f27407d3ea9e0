// A loadable library that exports something, but not the plug-in factory.
extern "C" __attribute__((visibility("default"))) int notTheFactory()
{
    return 42;
}
