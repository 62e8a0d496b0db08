#include "lib/app.hpp"

int main(int argc, char** argv) {
    return quarn::run(argc, argv);
}
