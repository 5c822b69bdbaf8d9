#pragma once

// For tests only: switches of the schedule file's reading and writing.

// Whether files in the plain shape are read and written the plain way (the
// default) or, like every other file, through the general profile document:
// the two give the same records and the same bytes, which tests compare. For
// this thread, from its next read of a file (see forgetLastScheduleFile).
void usePlainScheduleFiles(bool use);
