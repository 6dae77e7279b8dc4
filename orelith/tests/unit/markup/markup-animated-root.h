#ifndef ORELITH_TESTS_MARKUP_ANIMATED_ROOT_H
#define ORELITH_TESTS_MARKUP_ANIMATED_ROOT_H

// The opening of a root layer that uses most property kinds at once (a mask by the id "m", a filter,
// a transform, two animations), up to its open sublayers element: the documents of the tests that
// feed the parser through failing allocations put their sublayers after it.
#define MARKUP_ANIMATED_ROOT_OPENING                                                                          \
    "<TNLayer name=\"root\" bounds=\"0 0 100 50\" position=\"50 25\" opacity=\"0.5\" backgroundColor=\"red\">" \
    "<mask object=\"m\"/>"                                                                                     \
    "<filters><TNFilter filter=\"gaussianBlur\"><inputRadius>3</inputRadius></TNFilter></filters>"             \
    "<transform>rotate(90deg) translate(1, 2)</transform>"                                                     \
    "<animations>"                                                                                             \
    "<slide><TNBasicAnimation keyPath=\"position\" duration=\"2s\" fillMode=\"both\">"                          \
    "<fromValue><DRPoint>20 60</DRPoint></fromValue><toValue><DRPoint>140 60</DRPoint></toValue>"             \
    "<timingFunction>linear</timingFunction></TNBasicAnimation></slide>"                                       \
    "<fade><TNBasicAnimation keyPath=\"opacity\" duration=\"1\"><fromValue><real>0.25</real></fromValue>"      \
    "<toValue><real>1</real></toValue><timingFunction>0.1 0.2 0.3 1</timingFunction></TNBasicAnimation></fade>" \
    "</animations>"                                                                                            \
    "<sublayers>"

#endif
