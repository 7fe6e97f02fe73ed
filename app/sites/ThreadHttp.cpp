/*
 * Runs one blocking GET on the worker; the answer stays in Http.
 */
#include "app/sites/ThreadHttp.h"

void THttpThread::Run() { Http.Get(AnsiString(Url)); }
