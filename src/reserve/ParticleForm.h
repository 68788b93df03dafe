#pragma once

// The Korean particles objectParticle() chooses between: after a final consonant / after none.
enum class ParticleForm {
    object = 0, // 을 / 를
    direction = 1, // 으로 / 로 (로 also after ㄹ)
    subject = 2, // 이 / 가
    topic = 3, // 은 / 는
};
