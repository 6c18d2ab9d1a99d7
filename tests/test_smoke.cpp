// test_smoke.cpp: the field builds on a real surface and a step runs.
#include "support.h"

#include "particle-counter.h"

class Smoke : public FieldTest {};

TEST_F(Smoke, EmptyFieldStaysEmpty)
{
    sandbox_update();
    EXPECT_EQ(sandbox_particles_count(), 0);
}
