// An engine instance ready to load: a memory ResourceReader and an image
// decoder set and applied, and the package handed over as a stream (kept
// until the instance goes, as a lazy load needs) or as a file the reader
// serves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime.h"
#include "support/decoder_double.h"
#include "support/engine_fixture.h"
#include "support/reader_double.h"
#include "support/test_stream.h"

namespace engine_test {

using testkit::Bytes;

enum class From { stream, file };

inline const char *from_name(From from) {
    return from == From::stream ? "from a stream" : "from a file";
}

class LoadFixture : public testkit::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_RESOURCE_READER, reader.record()), STATUS_OK);
        ASSERT_STATUS(engine_set_plugin(handle(), PLUGIN_IMAGE_DECODER, decoder.record()), STATUS_OK);
        ASSERT_STATUS(engine_apply_plugins(handle(), 0), STATUS_OK);
        journal.clear();
    }

    rt_status load(const Bytes &package, uint32_t flags = 0, From from = From::stream) {
        if (from == From::file) {
            reader.files[kFileName] = package;
            return engine_load_file_flags(handle(), static_cast<uint32_t>(kFileName.size()), kFileName.data(), flags);
        }
        streams.push_back(std::make_unique<testkit::TestStream>(package));
        return engine_load_stream_flags(handle(), *streams.back(), flags);
    }

    // Nothing of a load left in the instance.
    void expect_unloaded() {
        EngineInstance *e = instance();
        EXPECT_EQ(player()->root, nullptr);
        TableNode *const tables[] = {e->table_1, e->table_2, e->table_3, e->table_4, e->table_5,
                                     e->table_6, e->table_7, e->table_8, e->table_9, e->table_10};
        for (TableNode *table : tables) {
            EXPECT_EQ(table, nullptr);
        }
        EXPECT_EQ(e->content.objects, nullptr);
        EXPECT_EQ(e->content.package, nullptr);
        EXPECT_EQ(e->content.package_bytes, nullptr);
        EXPECT_EQ(reader.open_count, 0u) << "the file is closed again";
    }

    const std::string kFileName = "content.pkg";
    testkit::MemoryReader reader{journal};
    testkit::RecordingDecoder decoder{journal};
    std::vector<std::unique_ptr<testkit::TestStream>> streams;
};

}  // namespace engine_test
