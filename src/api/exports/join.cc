/*
 * Lets a host build a join of media clips behind a handle: clips are gathered in the handle's
 * record, and the start call passes that record to the join. Calls made after creation find the
 * record in one table and answer with the join family's own codes. Stop and progress work on the
 * same record, through a flag that is set and a value that is read.
 */
#include "tavrel/join.h"

#include "api/exports/boundary.h"
#include "media/jobs/join.h"
#include "platform/log.h"

using namespace tavrel;

namespace {

using Joins = HandleTable<TavrelJoin, MediaJoinCtx>;

// As WithRecord, but with the family's own codes.
template <typename Body>
int WithJoin(TavrelJoin* handle, Body&& body) noexcept {
  // Stands when the lookup or the body throws, since the assignment below is then never reached.
  // What CatchFailures returns is dropped, because its codes are not this family's.
  int result = TAVREL_JOIN_OUT_OF_MEMORY;
  CatchFailures([&] {
    const auto join = Joins::Find(handle);
    return result = join ? body(*join) : TAVREL_JOIN_BAD_HANDLE;
  });
  return result;
}

bool IsClipTime(int64_t time_us) { return time_us >= 0 && IsSaneTime(time_us); }

}  // namespace

TavrelJoin* MediaJoinCreate() {
  TavrelJoin* handle = CatchToNull([] { return Joins::Add(std::make_shared<MediaJoinCtx>()); });
  LogDebug("MediaJoinCreate Handle:%p", static_cast<void*>(handle));
  return handle;
}

int MediaJoinAddMediaClip(TavrelJoin* handle, const char* path, int64_t start, int64_t end) {
  return WithJoin(handle, [&](MediaJoinCtx& join) -> int {
    if (!IsPath(path, TAVREL_MAX_SHORT_PATH) || !IsClipTime(start) || !IsClipTime(end)) {
      return TAVREL_JOIN_BAD_CLIP;
    }
    LogDebug("MediaJoinAddMediaClip szPath:%s time_start:%ld time_end:%ld", path, start, end);
    join.clips.push_back({path, start, end});
    return kOk;
  });
}

int MediaJoinStart(TavrelJoin* handle, const char* output_path) {
  return WithJoin(handle, [&](MediaJoinCtx& join) -> int {
    LogDebug("MediaJoinStart Handle:%p", static_cast<void*>(handle));
    // A refused output path leaves the gathered clips as they were, so the host can start again
    // with another one.
    if (!IsPath(output_path, TAVREL_MAX_SHORT_PATH)) return TAVREL_JOIN_BAD_OUTPUT_PATH;
    return RunJoin(join, output_path);
  });
}

int MediaJoinStop(TavrelJoin* handle) {
  return WithJoin(handle, [](MediaJoinCtx& join) {
    join.stop = true;
    return kOk;
  });
}

int MediaJoinGetProgress(TavrelJoin* handle) {
  return WithJoin(handle, [](MediaJoinCtx& join) { return join.progress.load(); });
}

int MediaJoinClose(TavrelJoin* handle) {
  return WithJoin(handle, [&](MediaJoinCtx& join) {
    LogDebug("MediaJoinClose Handle:%p", static_cast<void*>(handle));
    // Set while the handle still leads to the record: after the removal, a stop call would only
    // get the bad-handle code.
    join.stop = true;
    Joins::Remove(handle);
    return kOk;
  });
}
