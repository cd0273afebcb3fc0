// Runs a fuzz target once on every file of the folders given as arguments: the committed corpus
// stays a plain regression test when no fuzzing engine is at hand.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        DIR *dir = opendir(argv[i]);
        if (!dir) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        while (dirent *e = readdir(dir)) {
            const std::string path = std::string(argv[i]) + "/" + e->d_name;
            struct stat st{};
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            const std::string bytes = all.str();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            ++files;
        }
        closedir(dir);
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
