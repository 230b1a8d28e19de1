// JPEG through libjpeg. The library leaves an error by jumping back to the
// caller's setjmp, so the decoding function holds no object with a
// destructor and keeps everything the jump must find in the job record,
// outside its own frame.

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "plugins/decoded_image.h"
#include "plugins/image_readers.h"

namespace host {

namespace {

struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jmp_buf jump;
    int warnings;
    const DecodeRequest *request;
    DecodeOutcome *outcome;
};

JpegJob *job_of(j_common_ptr cinfo) {
    // errors is reached from cinfo->err; the job holds both.
    return reinterpret_cast<JpegJob *>(reinterpret_cast<char *>(cinfo->err) - offsetof(JpegJob, errors));
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegJob *job = job_of(cinfo);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    set_message(job->outcome, text);
    switch (cinfo->err->msg_code) {
        case JERR_OUT_OF_MEMORY:
            job->outcome->status = STATUS_NO_MEMORY;
            break;
        case JERR_CONVERSION_NOTIMPL:
            job->outcome->status = STATUS_UNSUPPORTED;
            break;
        default:
            job->outcome->status = STATUS_BAD_DATA;
            break;
    }
    std::longjmp(job->jump, 1);
}

// Warnings are corrupt or missing data that libjpeg papers over (a cut file
// ends in grey rows); they fail the decode instead of showing.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0) {
        JpegJob *job = job_of(cinfo);
        if (job->warnings++ == 0) {
            char text[JMSG_LENGTH_MAX];
            (*cinfo->err->format_message)(cinfo, text);
            set_message(job->outcome, text);
        }
    }
}

void on_output(j_common_ptr) {}

void drop_image(DecodeOutcome *outcome) {
    release_image(outcome->image);
    outcome->image = nullptr;
}

void run(JpegJob *job) {
    const DecodeRequest &request = *job->request;
    DecodeOutcome *outcome = job->outcome;
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->errors);
    job->errors.error_exit = on_error;
    job->errors.emit_message = on_message;
    job->errors.output_message = on_output;
    if (setjmp(job->jump) != 0) {
        drop_image(outcome);
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, request.bytes, request.length);
    jpeg_read_header(cinfo, TRUE);
    const rt_status size_status = check_image_size(cinfo->image_width, cinfo->image_height);
    if (size_status != STATUS_OK) {
        outcome->status = size_status;
        set_message(outcome, "picture size out of bounds");
        jpeg_destroy_decompress(cinfo);
        return;
    }
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    const uint32_t width = cinfo->output_width;
    const uint32_t height = cinfo->output_height;
    outcome->image = make_image(request.allocator, request.true_colour ? PF_XRGB8888 : PF_RGB565, width, height);
    if (outcome->image == nullptr) {
        outcome->status = STATUS_NO_MEMORY;
        set_message(outcome, "no memory for the decoded image");
        jpeg_destroy_decompress(cinfo);
        return;
    }
    // Freed with the decompressor, also after a jump.
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    while (cinfo->output_scanline < height) {
        const uint32_t y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
            break;
        }
        write_row(outcome->image, y, row[0], 3);
    }
    const bool complete = cinfo->output_scanline >= height;
    if (complete) {
        jpeg_finish_decompress(cinfo);
    }
    jpeg_destroy_decompress(cinfo);
    if (!complete || job->warnings > 0) {
        drop_image(outcome);
        outcome->status = STATUS_BAD_DATA;
        return;
    }
    outcome->status = STATUS_OK;
}

}  // namespace

void read_jpeg(const DecodeRequest &request, DecodeOutcome *outcome) {
    JpegJob job{};
    job.request = &request;
    job.outcome = outcome;
    run(&job);
}

}  // namespace host
