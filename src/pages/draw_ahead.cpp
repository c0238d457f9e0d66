#include "pages/draw_ahead.h"

#include "documents/kept_documents.h"
#include "documents/outcome.h"
#include "documents/process_memory.h"
#include "engine/document_lock.h"
#include "pages/render.h"
#include "win/handles.h"

namespace morvane {

namespace {

struct Job {
    ULONGLONG serial = 0;  // KeptSerial
    int page = 0;
    PageScale scale;
    bool annotations = false;
};

// All of the worker's state, under g_aheadLock. The document lock may be held
// when it is taken, never the other way round.
win::CriticalSection g_aheadLock;
CONDITION_VARIABLE g_wake = CONDITION_VARIABLE_INIT;
bool g_pending = false;
Job g_job;
bool g_running = false;   // a worker runs (or is about to end, its reference let go at its end)
int g_inFlight = 0;       // requests of the host under way
ULONGLONG g_lastEnd = 0;  // GetTickCount64 at the end of the last
// The page the worker draws (when g_drawing), and how many of the requests
// under way want it (HostRequestMark's wantedPage): the worker gives way when
// any other is under way. g_round counts the worker's drawings, so that a
// request counts only in the drawing it was counted in.
bool g_drawing = false;
int g_drawingPage = 0;
ULONGLONG g_round = 0;
int g_wantDrawn = 0;

bool Matches(const AheadImage& image, int page, const PageScale& scale, bool annotations) {
    return image.block && image.page == page && SameScale(image.scale, scale) && image.annotations == annotations;
}

// Under g_aheadLock: the job waits for the quiet after the host's requests,
// unless another was given meanwhile.
void PutBack(const Job& job) {
    if (g_pending) return;
    g_job = job;
    g_pending = true;
}

// Asked by the engine between the steps of the worker's drawing, on the
// worker's thread under the document lock: it takes g_aheadLock only, and
// calls nothing of the engine. *user: its last answer.
FPDF_BOOL GiveWay(IFSDK_PAUSE* pause) {
    win::CriticalSection::Guard guard(g_aheadLock.native());
    const bool giveWay = g_inFlight > g_wantDrawn;
    *static_cast<bool*>(pause->user) = giveWay;
    return giveWay;
}

// Under the document lock, before the job's page is drawn: true when the host
// asked meanwhile (its request goes first, the job waits); else the page is
// the one being drawn, until DrawingEnds.
bool HostAskedMeanwhile(const Job& job) {
    win::CriticalSection::Guard guard(g_aheadLock.native());
    if (g_inFlight > 0) {
        PutBack(job);
        return true;
    }
    g_drawing = true;
    g_drawingPage = job.page;
    ++g_round;
    g_wantDrawn = 0;
    return false;
}

struct DrawingEnds {
    DrawingEnds() = default;
    ~DrawingEnds() {
        win::CriticalSection::Guard guard(g_aheadLock.native());
        g_drawing = false;
    }
    DrawingEnds(const DrawingEnds&) = delete;
    DrawingEnds& operator=(const DrawingEnds&) = delete;
};

// Under the document lock: the job's page drawn and held by its document,
// unless that is closed, holds it already, or memory runs short. Drawn in
// steps, it gives way to a request of the host that wants another page (or
// none, or has not said yet), and waits for the quiet after it again.
void Draw(const Job& job) {
    DocumentLockHold lock;
    KeptDocument* kept = KeptBySerial(job.serial);
    if (!kept || Matches(HeldAheadImage(kept), job.page, job.scale, job.annotations)) return;
    if (HostAskedMeanwhile(job)) return;
    DrawingEnds drawing;
    HoldAheadImage(kept, AheadImage());
    if (job.page < 0 || job.page >= KeptPageCount(kept) || MemoryRunsShort()) return;
    // As a request counts what the engine holds more (document_work.h).
    const bool known = PageCostKnown(kept, job.page, job.scale, job.annotations) &&
                       (!job.annotations || KeptFormFillTried(kept));
    const ULONGLONG before = known ? 0 : CommittedBytes();
    FPDF_FORMHANDLE form = job.annotations ? KeptFormFill(kept) : nullptr;
    HLOCAL block = nullptr;
    bool stopped = false;
    IFSDK_PAUSE pause = {1, GiveWay, &stopped};
    const Outcome drawn = DrawPageImage(KeptEngineDocument(kept), form, job.page, job.scale, job.annotations, &block,
                                        win::UniqueLocal(), &pause);
    LONGLONG imageBytes = 0;
    if (drawn == Outcome::kDone) {
        imageBytes = static_cast<LONGLONG>(LocalSize(block));
        AheadImage image;
        image.block = block;
        image.page = job.page;
        image.scale = job.scale;
        image.annotations = job.annotations;
        HoldAheadImage(kept, image);  // counted to the document from here on
    } else if (stopped) {
        win::CriticalSection::Guard guard(g_aheadLock.native());
        PutBack(job);
    }
    if (CountEngineWork(kept, before, imageBytes) && before && drawn == Outcome::kDone)
        NotePageCostKnown(kept, job.page, job.scale, job.annotations);
}

DWORD WINAPI Worker(void* module) {
    EnterCriticalSection(g_aheadLock.native());
    for (;;) {
        if (!g_pending) {
            if (!SleepConditionVariableCS(&g_wake, g_aheadLock.native(), kLingerMs) && !g_pending) break;
            continue;
        }
        const ULONGLONG quiet = GetTickCount64() - g_lastEnd;
        if (g_inFlight > 0 || quiet < kQuietMs) {
            const DWORD wait = g_inFlight > 0 ? kQuietMs : static_cast<DWORD>(kQuietMs - quiet);
            SleepConditionVariableCS(&g_wake, g_aheadLock.native(), wait);
            continue;
        }
        const Job job = g_job;
        g_pending = false;
        LeaveCriticalSection(g_aheadLock.native());
        Draw(job);
        EnterCriticalSection(g_aheadLock.native());
    }
    g_running = false;
    LeaveCriticalSection(g_aheadLock.native());
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

// Under g_aheadLock: a worker started, holding a reference to the module of
// its own. False when none could be.
bool StartWorker() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker), &module))
        return false;
    HANDLE thread = CreateThread(nullptr, 0, Worker, module, 0, nullptr);
    if (!thread) {
        FreeLibrary(module);  // the host holds the module while it calls us
        return false;
    }
    CloseHandle(thread);
    return true;
}

void Post(const Job& job) {
    win::CriticalSection::Guard guard(g_aheadLock.native());
    g_job = job;
    g_pending = true;
    if (g_running) {
        WakeConditionVariable(&g_wake);
        return;
    }
    g_running = StartWorker();
    if (!g_running) g_pending = false;
}

}  // namespace

HostRequestMark::HostRequestMark(uint64_t wantedPage) {
    win::CriticalSection::Guard guard(g_aheadLock.native());
    ++g_inFlight;
    if (!g_drawing || wantedPage != static_cast<uint64_t>(g_drawingPage)) return;
    ++g_wantDrawn;
    round_ = g_round;
}

HostRequestMark::~HostRequestMark() {
    win::CriticalSection::Guard guard(g_aheadLock.native());
    --g_inFlight;
    if (round_ && g_drawing && round_ == g_round) --g_wantDrawn;
    g_lastEnd = GetTickCount64();
}

bool TakeDrawnAhead(DocumentWork& work, uint64_t pageIndex, HLOCAL* image, win::UniqueLocal* spare) {
    if (!work.fast() || work.Start(PromptUse::kAllowed) != Started::kOpen) return false;
    KeptDocument* kept = work.kept();
    if (!kept || !HeldAheadImage(kept).block) return false;
    AheadImage held = TakeAheadImage(kept);
    if (work.settings().ahead() && pageIndex < static_cast<uint64_t>(work.pageCount()) &&
        Matches(held, static_cast<int>(pageIndex), work.Scale(), work.Annotations())) {
        *image = held.block;
        return true;
    }
    // Not freed here: a block this large goes back to the system, about 0.3
    // ms of the host's wait under Wine, a tenth of drawing a page of text.
    spare->reset(held.block);
    return false;
}

void DrawNextAhead(DocumentWork& work, uint64_t pageIndex) {
    KeptDocument* kept = work.kept();
    if (!kept || !work.settings().ahead() || pageIndex >= static_cast<uint64_t>(work.pageCount())) return;
    const int page = static_cast<int>(pageIndex);
    NoteServedPage(kept, page);
    int last[3];
    LastServedPages(kept, last);
    const bool backwards = last[2] >= 0 && last[2] > last[1] && last[1] > last[0];
    Job job;
    job.serial = KeptSerial(kept);
    job.page = backwards ? page - 1 : page + 1;
    job.scale = work.Scale();
    job.annotations = work.Annotations();
    if (job.page < 0 || job.page >= work.pageCount()) return;
    if (Matches(HeldAheadImage(kept), job.page, job.scale, job.annotations)) return;
    Post(job);
}

}  // namespace morvane
