#pragma once
// Test helper: a data folder holding the default message table and form templates with a
// small kind schema of the test's own, a data manager and an error handler on it, and
// configs written in the text soup form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/container.h"
#include "content/data_folder_test_fixture.h"
#include "content/error_handler.h"
#include "core/soup/text_soup.h"

namespace KexLib::Testing {

class SchemaTest : public DataFolderTest {
protected:
    void TearDown() override {
        ErrorHandler::Destroy();
        DataFolderTest::TearDown();
    }

    // The fixtures are written compactly: "{" and "}" start their own lines, and ";" ends an
    // entry (outside quotes), so "a { kind \"value\"; type \"int\" }" is a whole definition.
    static std::string Expand(const std::string& compact) {
        std::string out;
        bool quoted = false;
        for (char c : compact) {
            if (c == '"') quoted = !quoted;
            if (quoted) {
                out += c;
            } else if (c == '{' || c == '}') {
                out += '\n';
                out += c;
                out += '\n';
            } else if (c == ';') {
                out += '\n';
            } else {
                out += c;
            }
        }
        return out;
    }

    // Starts the data manager on the default data with `schema` as the whole kind schema.
    void StartWithSchema(const std::string& schema, const std::string& personalDetails = "") {
        CopyDefaultData();
        Write("inheritance.txt", "");
        Write("kind.txt", Expand(schema));
        Write("container.txt", "");
        if (!personalDetails.empty()) Write("personalDetails.txt", personalDetails);
        ASSERT_TRUE(Create());
        ASSERT_TRUE(ErrorHandler::Create());
        Manager().BuildKindSchema();
    }

    static ACSChunkRef Soup(const std::string& compact) {
        const std::string text = Expand(compact);
        ACSChunkRef tree;
        ReadTextSoupBytes(tree, text.data(), text.size(), true);
        if (tree.IsEmpty()) tree.MakeContainer();
        return tree;
    }

    ACSChunkRef Entry(const char* name) { return Manager().GetKindSchema().GetContainer(name); }

    // The reported problems as "severity:[number]" in report order.
    static std::vector<std::string> Problems() {
        std::vector<std::string> out;
        for (const ValidationProblem& p : ErrorHandler::Instance()->GetProblems()) {
            const std::string text = p.text.c_str();
            out.push_back(std::to_string(p.severity) + ":" + text.substr(0, text.find(']') + 1));
        }
        return out;
    }

    static std::vector<std::string> TagNames(const std::vector<Tag*>& tags) {
        std::vector<std::string> out;
        for (const Tag* t : tags) out.push_back(t->name.c_str());
        return out;
    }
};

} // namespace KexLib::Testing
