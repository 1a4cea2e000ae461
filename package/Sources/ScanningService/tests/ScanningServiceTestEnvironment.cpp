// The scanning service's tests run in the file services' private environment: every folder the
// shared services write to lies below a temporary root, never the real home folder.
#include "FileServices/tests/FileServicesTestEnvironment.cpp"
