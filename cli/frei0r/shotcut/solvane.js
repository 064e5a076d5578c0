.pragma library

// Where the player stands in the filter, in frames from the filter's start.
function position(filter, producer) {
    return Math.max(producer.position - (filter.in - producer.in), 0);
}

// A parameter set as the panel shows it: a keyframe at the player's position
// once the parameter has keyframes, else its one value.
function set(filter, producer, name, value) {
    if (filter.keyframeCount(name) > 0)
        filter.set(name, value, position(filter, producer));
    else
        filter.set(name, value);
}
