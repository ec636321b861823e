#pragma once

#include <libsoup/soup.h>

#include "core/app_folders.hpp"

namespace parlivo::shell {

// The media server's write side: PUT <token>/upload?patientId=…&levelId=…&kind=…&mimeType=…
// with the file's raw bytes as the body. The bytes go straight into the client's folder, chunk
// by chunk as they arrive, under the same rules as the save command; the answer is 201 with the
// written path as a JSON string, or an error status with the command's error text. Only the
// page's own origin may upload, so another local web page cannot write into client folders.
// PUT <token>/upload?working=response puts a take's recorded response into the working folder
// instead, for the native composer, under a fresh name.

// Called once the request head is in and the media server has admitted it (this run's token,
// a stated length within the largest upload): checks the origin, the names and the free disk
// space, opens the file and takes each body chunk as it arrives. A refusal is decided here; the
// body is then read without being kept, so that the page gets the answer.
void begin_media_upload(SoupServerMessage* message, const core::AppFolders& folders);

// Called once the whole body is in: puts the file in place and answers. A body that never
// completes (a dropped connection) never gets here and leaves no file.
void finish_media_upload(SoupServerMessage* message);

// The CORS preflight the web view sends before an upload.
void answer_upload_preflight(SoupServerMessage* message);

}  // namespace parlivo::shell
