// The module's exception getters, compiled into the test-only module as well, so that probes
// of code that raises them link. At import the test module fills their cells with the
// classes of the real extension (see module.cpp), so both modules raise the same classes.
#include "python/exceptions.cpp"
