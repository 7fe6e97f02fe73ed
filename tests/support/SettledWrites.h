#pragma once

// Returns once every database writer of this process has made the writes asked of it, with what
// those asked of the main thread afterwards (their answers, the lists' reloads, the window
// messages those post) and the writes those asked for in turn. The tests' reads of the database
// files (SqliteCli, SqliteTestConnection::QueryText, ReadLogIndex) come after it. On another
// thread than the main thread: the writers' writes only.
void SettleWrites();
