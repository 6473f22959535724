// Test double of the text import's preferences for the window procedures'
// tests: a dropped text file gets no delimiter record.
#include "io/services.h"

Boolean txtImpFileInfoFromPrefs(FileSpecRec *) { return 1; }
